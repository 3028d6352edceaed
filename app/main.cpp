// The NUVRO program: the application object runs the whole of it; there is no command line.
#include "app/layers/CNUVROApp.h"

int main(int argc, char** argv) {
    CNUVROApp app;
    return app.Run(argc, argv);
}
