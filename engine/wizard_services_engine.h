// The wizard's services over the install engine's context. The program's
// composition root hands them down to the wizard (SetApplicationWizardServices).
#pragma once

#include "wizard/wizard_services.h"

CWizardServices& EngineWizardServices();
