#include "GuiTestSupport.h"

// The widget tests share one application object.
static ::testing::Environment* const GQtApp = ::testing::AddGlobalTestEnvironment(new TQtAppEnvironment);
