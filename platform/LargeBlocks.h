#pragma once
// How the program asks the C library for memory.

namespace orvenda {

// Blocks of a mebibyte and more come straight from the system and go back to it when freed,
// whatever was freed before: a sort's scratch arrays and a replaced list then leave nothing
// resident behind them. Called once, first thing in main().
void ReturnLargeBlocksWhenFreed();

}  // namespace orvenda
