// Interim: while the application object waits for the host areas it calls, the
// engine runs only under a context that a test put in place.
#include "engine/engine_context.h"

extern CEngineContext* g_engineContextOverride;

CEngineContext* GetEngineContext() { return g_engineContextOverride; }
