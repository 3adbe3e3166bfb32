#include <gtest/gtest.h>
#include "plot_file.h"
TEST(PlotFile, Placeholder) {}
