// Process entry: start-up in order, then the event loop.
#include <QApplication>
#include <QImageReader>
#include <cstdio>
#include <exception>

#include "app/startup.h"

int main(int argc, char* argv[])
{
    return run_quillory(argc, argv);
}
