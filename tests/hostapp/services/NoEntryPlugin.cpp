// Loads fine but exports no EntryPoint.
extern "C" int NotAnEntryPoint()
{
    return 0;
}
