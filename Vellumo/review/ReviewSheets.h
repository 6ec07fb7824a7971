#pragma once

struct ShellServices;

// Plugs the removal review sheet and the uninstall sheet into the shell's sheet hooks.
namespace ReviewSheets {
void install(ShellServices &services);
}
