/*
 * Runs the host through RunHost and returns its exit code.
 */
#include "StartupUnit.h"

int main(int argc, char** argv) {
    return RunHost(argc, argv);
}
