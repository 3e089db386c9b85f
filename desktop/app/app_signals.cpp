#include "desktop/app/app_signals.hpp"
