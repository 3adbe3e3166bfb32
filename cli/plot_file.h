// Reading a plot data file as the engine writes it.
#pragma once
