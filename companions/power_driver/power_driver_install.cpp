/*
 * Picks a driver by the environment; the two entry points differ only in the session calls that
 * they hand to the real one.
 */
#include "companions/power_driver/power_driver_install.h"

#include "companions/power_driver/real_driver.h"
#include "companions/power_driver/simulated_driver.h"

#include <cstdlib>
#include <string>
#include <utility>

namespace {

void Install(void (*registerReal)(RealDriverOptions)) {
  const char* choice = std::getenv("SCHEDULE_DRIVER");
  // getenv returns null for an unset variable, from which a std::string must not be built.
  const std::string driver = choice ? choice : "";
  if (driver == "simulated")
    RegisterSimulatedPowerDriver(SimulatedDriverOptions::FromEnvironment());
  else if (driver == "none")
    RegisterDeviceDriver(POWER_DRIVER_NAME, nullptr);
  else
    registerReal(RealDriverOptions::FromEnvironment());
}

}  // namespace

void InstallPowerDriver() {
  Install([](RealDriverOptions options) { RegisterRealPowerDriver(std::move(options)); });
}

void InstallPowerDriverWithoutSession() {
  // With no session calls set, a suspend command is answered as failed, a screen wake as done.
  Install([](RealDriverOptions options) { RegisterRealPowerDriver(std::move(options), SessionPowerCalls{}); });
}
