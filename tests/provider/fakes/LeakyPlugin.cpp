// A plug-in that breaks every rule of the binary-interface check: a third
// export, a template over a standard type, a stray NEEDED entry and the build
// tree's RUNPATH. The check must reject it on each count.
#include <string>

extern "C" __attribute__((visibility("default"))) int GetIOControlNames()
{
    return 0;
}

extern "C" __attribute__((visibility("default"))) void ReleasingAppRef() {}

template <class Text>
__attribute__((visibility("default"))) Text Twice(const Text& text)
{
    return text + text;
}

template std::string Twice<std::string>(const std::string&);
