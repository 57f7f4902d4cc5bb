// A library whose only purpose is its search path, which the check's test
// rewrites.
int SearchPathFixture(void)
{
    return 0;
}
