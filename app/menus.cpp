#include "app/menus.hpp"

Menu MainMenu{};
