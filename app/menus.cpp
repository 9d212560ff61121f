#include "app/menus.hpp"

Menu MainMenu{};
Menu PortMenu{};
