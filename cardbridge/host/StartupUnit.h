#pragma once
// The host's start-up sequence, its start routine and its orderly end.
class QApplication;
class TBaseMember;

// Sets the member-card kind, fills the device slot, shows the main window and returns when it has closed.
void RunMemberInterface(QApplication& application, TBaseMember* device);

// The whole program: binds the encoder libraries, runs the start-up steps in order, lives in the main
// window, then closes the device and frees the store and the log. Returns the process exit code.
int RunHost(int argc, char** argv);
