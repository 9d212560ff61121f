// The application's menus: module-level records that live for the whole run.
// The sensor link stores the power label as the title of MainMenu's item 2;
// PortMenu offers the serial ports found, one item per port.
#pragma once

#include "console/menu.hpp"

constexpr uint8_t PowerItem = 2;  // MainMenu's item that shows the sensor's supply

extern Menu MainMenu;
extern Menu PortMenu;
