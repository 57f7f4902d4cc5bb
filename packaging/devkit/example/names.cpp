// Copyright (C) 2026 The horlo_wbprovider developers
// SPDX-License-Identifier: MIT-0
// This example may be copied, adapted and used freely, without conditions.

// A test against the installed kit: the stand-in library holds one timing
// module; the plug-in given on the command line must list its name and leave
// no host handle behind.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <platform/host/runtime/HostControl.h>
#include <platform/sysapi/SimControl.h>
#include <provider/WbProvider.h>

static const char kInventory[] = R"({"targets": {"horlo://localhost/system": [
  {"name": "module", "properties": {"0x1024000": {"int32": 1}, "0x1005000": {"uint32": "0x755A"},
                                    "0x101F000": {"text": "Clock7"}}}]}})";

// The first name of the first list that holds one: an unchanged list or a
// requested refresh means "ask again", and so does the empty interim list of
// a refresh still running.
static std::string FirstName(decltype(&GetIOControlNames) getNames)
{
    for (int attempt = 0; attempt < 200; ++attempt, usleep(50000)) {
        HostArrayHandle array = nullptr;
        if (getNames(1, nullptr, nullptr, &array, nullptr, 0) != HORLO_WBPROVIDER_NEW_LIST)
            continue;
        WbhostResultInfo info{};
        WbhostAttr name{};
        size_t attrs = 0;
        bool named = wbhost_ReadResult(array, &info) == 0 && info.count > 2 &&
                     wbhost_ReadElement(array, 0, &name, 1, &attrs) == 0 && attrs > 0;
        std::string text = named ? std::string(name.utf8, name.utf8Length) : "";
        wbhost_FreeResultArray(array);
        if (named) return text;
    }
    return "";
}

int main(int argc, char** argv)
{
    void* plugin = argc == 2 ? dlopen(argv[1], RTLD_NOW | RTLD_LOCAL) : nullptr;
    auto getNames = reinterpret_cast<decltype(&GetIOControlNames)>(
        plugin ? dlsym(plugin, "GetIOControlNames") : nullptr);
    auto release = reinterpret_cast<decltype(&ReleasingAppRef)>(
        plugin ? dlsym(plugin, "ReleasingAppRef") : nullptr);
    if (!getNames || !release || zusim_LoadInventoryJson(kInventory, nullptr, 0) != 0) return 2;
    wbhost_SetAppUrl(1, "horlo://localhost/system", 24);
    std::string name = FirstName(getNames);
    release(1);
    WbhostLedgerCounts handles{};
    wbhost_LedgerCounts(&handles);
    std::printf("%s, %zu host handles left\n", name.c_str(), handles.outstanding);
    return name == "Clock7" && handles.outstanding == 0 ? 0 : 1;
}
