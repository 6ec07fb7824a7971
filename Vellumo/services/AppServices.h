#pragma once

#include "ShellServices.h"

// Connects the shell to the app-wide services: telemetry, storage alerts and their
// notifications, the colour theme and the live status. Called once by main().
namespace AppServices {
ShellServices shellServices();
}
