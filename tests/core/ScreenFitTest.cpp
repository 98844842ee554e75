/*
 * Runs tables of rectangles through FitWindow, which moves a window or shrinks it until it lies
 * with its frame inside the available area, and PlaceOver, which centres a dialog over its owner
 * and keeps it on the screen.
 */
#include "core/ScreenFit.h"

#include <gtest/gtest.h>

namespace orvenda {
namespace {

TEST(ScreenFitTest, AWindowKeepsItsPlaceWhereItFitsAndIsMovedOrShrunkIntoTheScreenOtherwise) {
    const ScreenRect noFrame{};
    // The first two numbers are what the frame adds at the left and top, the last two what it adds
    // in all, so 2 is left for the right and 2 for the bottom. At the far edge that gives 1280 -
    // 300 - 2 = 978 and 1024 - 200 - 2 = 822.
    const ScreenRect titleBar{2, 24, 4, 26};  // borders of 2, a title bar of 22
    const struct {
        const char* name;
        ScreenRect wanted, frame, area, expected;
    } cases[] = {
        {"fits: kept as it is",
         {350, 348, 516, 311},
         noFrame,
         {0, 0, 1280, 1024},
         {350, 348, 516, 311}},
        {"off the right and bottom edge: moved in, same size",
         {702, 736, 516, 311},
         noFrame,
         {0, 0, 640, 512},
         {124, 201, 516, 311}},
        {"larger than the screen: shrunk to it, at its corner",
         {350, 348, 516, 311},
         noFrame,
         {0, 0, 400, 300},
         {0, 0, 400, 300}},
        {"the frame counts: the title bar stays on the screen",
         {10, 10, 300, 200},
         titleBar,
         {0, 0, 1280, 1024},
         {10, 24, 300, 200}},
        {"the frame counts at the far edge too",
         {1000, 900, 300, 200},
         titleBar,
         {0, 0, 1280, 1024},
         {978, 822, 300, 200}},
        {"a panel at the top: the available area starts below it",
         {350, 0, 516, 311},
         noFrame,
         {0, 32, 1280, 992},
         {350, 32, 516, 311}},
        {"a second monitor left of the first: its own area",
         {-1500, 100, 516, 311},
         noFrame,
         {-1920, 0, 1920, 1080},
         {-1500, 100, 516, 311}},
        {"left of the second monitor: pulled onto it",
         {-2000, 100, 516, 311},
         noFrame,
         {-1920, 0, 1920, 1080},
         {-1920, 100, 516, 311}},
        {"nothing known of the screen: as asked",
         {350, 348, 516, 311},
         noFrame,
         {0, 0, 0, 0},
         {350, 348, 516, 311}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitWindow(c.wanted, c.frame, c.area), c.expected) << c.name;
    }
}

TEST(ScreenFitTest, ADialogIsCentredOverItsOwnerInsideTheScreen) {
    // The left edge is 100 + (516 - 389) / 2 = 163. The dialog is one taller than its owner, and
    // -1 / 2 is 0 in whole numbers, so the top stays at 100, not 99. In the second row 1163 is
    // pulled back to 1280 - 389 = 891.
    const struct {
        const char* name;
        ScreenRect owner;
        int width, height;
        ScreenRect expected;
    } cases[] = {
        {"centred over the owner", {100, 100, 516, 311}, 389, 312, {163, 100, 389, 312}},
        {"an owner at the edge: the dialog stays on the screen",
         {1100, 900, 516, 311},
         389,
         312,
         {891, 712, 389, 312}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlaceOver(c.owner, c.width, c.height, {}, {0, 0, 1280, 1024}), c.expected)
            << c.name;
    }
}

}  // namespace
}  // namespace orvenda
