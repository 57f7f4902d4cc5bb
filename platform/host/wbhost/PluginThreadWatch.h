// Tells wbhost whether the threads a plug-in started during its calls are
// still running. wbhost exports its own pthread_create, which every library of
// the process binds to first; it forwards to the next definition (the C
// library's, or a sanitizer's) and, for the threads started on a thread that
// is inside a PluginCallScope, counts the start routines that have not yet
// returned. Any thread may start threads; scopes are per thread.
#pragma once

namespace wbhost {

// Marks the calling thread as inside a call of the plug-in for its lifetime.
class PluginCallScope {
public:
    PluginCallScope();
    PluginCallScope(const PluginCallScope&) = delete;
    PluginCallScope& operator=(const PluginCallScope&) = delete;
    ~PluginCallScope();

private:
    bool outer_;
};

// True while a thread started inside a PluginCallScope has not yet returned
// from its start routine.
bool PluginThreadsRunning();

}  // namespace wbhost
