/*
 * Process entry: hands the arguments to vantrelMain and returns its result.
 */
#include "app/AppEntry.h"

int main(int argc, char *argv[])
{
    return vantrelMain(argc, argv);
}
