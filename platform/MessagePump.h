#pragma once
// Long mail and crypto loops call ProcessMessages() so that a desktop program can keep its window
// alive. The hook is empty until a program with a user interface installs one; it only runs on the
// thread that installed it, so router threads of the proxy never enter the GUI's event loop.
namespace tesser {

using MessagePumpHook = void (*)();

// Installs the hook for the calling thread (nullptr removes it).
void SetMessagePump(MessagePumpHook hook);

// Lets pending window messages be processed; a no-op without a hook or on another thread.
void ProcessMessages();

}  // namespace tesser
