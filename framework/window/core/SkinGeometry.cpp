/*
 * Plans how a skin bitmap is cut into corners and tiles for a given window size, finds the corner
 * pixels to cut out, and works out logo, title and countdown values. Nothing is drawn here:
 * callers get coordinates back, and only the countdown changes caller state.
 */
#include "framework/window/core/SkinGeometry.h"

#include <set>
#include <utility>

std::vector<tag_SKIN_BLIT> SkinComposePlan(int W, int H, int BW, int BH,
                                           const tag_SKIN_METRICS& m) {
    std::vector<tag_SKIN_BLIT> plan;
    const int t = m.topBand, b = m.bottomCorner, r = m.topRightWidth;
    const int l = m.leftEdgeWidth, e = m.rightEdgeWidth;
    if (W <= 0 || H <= 0 || BW <= 0 || BH <= 0 || t < 1 || b < 1 || r < 1 || l < 1 || e < 1) {
        return plan;
    }
    plan.push_back({0, 0, 0, 0, t, t});
    // Tiles are not clipped: at W = 100 and t = 31 they start at 31, 62 and 93, the last passing
    // the edge. The right corner must therefore come after them.
    for (int x = t; x < W; x += t) {
        plan.push_back({x, 0, t, 0, t, t});
    }
    plan.push_back({W - r, 0, BW - r, 0, r, t});
    for (int y = t; y < H; y += t) {
        plan.push_back({0, y, 0, t, l, t});
    }
    for (int y = t; y < H; y += t) {
        plan.push_back({W - e, y, BW - e, t, e, t});
    }
    plan.push_back({0, H - b, 0, BH - b, b, b});
    for (int x = b; x < W; x += b) {
        plan.push_back({x, H - b, b, BH - b, b, b});
    }
    plan.push_back({W - b, H - b, BW - b, BH - b, b, b});
    return plan;
}

std::vector<POINT> SkinRegionHoles(int W, int H,
                                   const std::function<COLORREF(int x, int y)>& pixel) {
    std::vector<POINT> holes;
    if (W <= 0 || H <= 0) {
        return holes;
    }
    struct Square {
        int x, y, size;
    };
    const Square squares[] = {{0, 0, 30}, {W - 30, 0, 30}, {0, H - 20, 20}, {W - 20, H - 20, 20}};
    std::set<std::pair<int, int>> seen;
    for (const Square& sq : squares) {
        for (int y = sq.y; y < sq.y + sq.size; ++y) {
            for (int x = sq.x; x < sq.x + sq.size; ++x) {
                // On a picture smaller than a square, the right or bottom squares start at
                // negative coordinates.
                if (x < 0 || y < 0 || x >= W || y >= H) {
                    continue;
                }
                if (pixel(x, y) == SKIN_KEY_COLOR && seen.insert({x, y}).second) {
                    holes.push_back({x, y});
                }
            }
        }
    }
    return holes;
}

int SkinLogoWidth(int logoW, int logoH) {
    if (logoW <= 0 || logoH <= 0) {
        return 0;
    }
    // Multiplying first keeps precision: a 100 x 40 logo gives 65, where dividing first would give
    // 52.
    return logoW * 26 / logoH;
}

int SkinTitleLeft(int logoW, int logoH) {
    int w = SkinLogoWidth(logoW, logoH);
    return w > 0 ? w + 7 : 4;
}

tag_SKIN_COUNTDOWN_TICK SkinCountdownTick(int& countdown) {
    // Both fields use the value before the decrement, so the tick showing 0 leaves -1.
    tag_SKIN_COUNTDOWN_TICK tick{countdown, countdown < 1};
    --countdown;
    return tick;
}
