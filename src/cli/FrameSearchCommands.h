#pragma once

#include "cli/CliCommand.h"

// lumivault-cli frames search / frames random: what the "Find Frames" tab's two searches would
// show (the "frames" command hands these two words over).
int RunFramesSearch(CliContext& ctx);
int RunFramesRandom(CliContext& ctx);
