/*
 * Looks for a playable chain and applies gravity on a plain grid of type numbers. HasChain tries
 * cells as the first of three, CheckOneItem picks the second and CheckNextItem the third. Fall
 * rewrites the same grid and reports the moves.
 */
#include "client/link/link_board.h"

namespace farm {

LinkBoard::LinkBoard(const EliminateConfig::Layout& layout) {
  for (int x = 0; x < W; ++x)
    for (int y = 0; y < H; ++y) Set(x, y, int(layout[size_t(x)][size_t(y)]));
}

bool LinkBoard::AnyEmpty() const {
  for (int t : types_)
    if (t == 0) return true;
  return false;
}

bool LinkBoard::CheckSame(int x, int y, int type) const { return Inside(x, y) && type != 0 && At(x, y) == type; }

bool LinkBoard::CheckOneItem(int x, int y) const {
  int type = At(x, y);
  if (type == 0) return false;
  for (int i = -1; i <= 1; ++i)
    for (int j = -1; j <= 1; ++j)
      if ((i != 0 || j != 0) && CheckSame(x + i, y + j, type) && CheckNextItem(x + i, y + j, x, y)) return true;
  return false;
}

bool LinkBoard::CheckNextItem(int x, int y, int tx, int ty) const {
  int type = At(tx, ty);
  for (int i = -1; i <= 1; ++i)
    for (int j = -1; j <= 1; ++j) {
      int nx = x + i, ny = y + j;
      // Skipping (tx, ty) keeps the path from stepping back, which would let a mere pair count as
      // three.
      if ((i == 0 && j == 0) || (nx == tx && ny == ty)) continue;
      if (CheckSame(nx, ny, type)) return true;
    }
  return false;
}

bool LinkBoard::HasChain() const {
  for (int x = 0; x < W; ++x)
    for (int y = 0; y < H; ++y)
      if (CheckOneItem(x, y)) return true;
  return false;
}

void LinkBoard::Fall(std::vector<Move>& moves, std::array<int, W>& refill) {
  for (int x = 0; x < W; ++x) {
    int k = 0;
    for (int y = 0; y < H; ++y) {
      int t = At(x, y);
      if (t == 0) {
        // k counts the gaps below: a column 3, 0, 0, 5 moves the 5 from row 3 to row 1.
        ++k;
      } else if (k > 0) {
        Set(x, y - k, t);
        Set(x, y, 0);
        moves.push_back({x, y, y - k});
      }
    }
    refill[size_t(x)] = k;
  }
}

}  // namespace farm
