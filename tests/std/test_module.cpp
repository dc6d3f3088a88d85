// A shared object for the host module loader to load: one exported function.
extern "C" __attribute__((visibility("default"))) int QuonTestModuleAnswer(void)
{
    return 42;
}
