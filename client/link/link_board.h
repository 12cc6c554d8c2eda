#pragma once
#include <array>
#include <vector>

#include "client/link/eliminate_config.h"

namespace farm {

// The link board's rules on vegetable types alone, so that they can be tested and measured
// without nodes. Coordinates: x is the column 0..4 from the left, y the row 0..3 from the
// bottom. An entry of 0 is empty (a cell being cleared).
class LinkBoard {
 public:
  static constexpr int W = EliminateConfig::Width;
  static constexpr int H = EliminateConfig::Height;

  LinkBoard() { types_.fill(0); }
  explicit LinkBoard(const EliminateConfig::Layout& layout);

  int At(int x, int y) const { return Inside(x, y) ? types_[size_t(x + W * y)] : 0; }
  void Set(int x, int y, int type) {
    if (Inside(x, y)) types_[size_t(x + W * y)] = type;
  }
  static bool Inside(int x, int y) { return x >= 0 && x < W && y >= 0 && y < H; }
  bool AnyEmpty() const;

  // Whether (x, y) holds a cell of `type`; false off the board and for an empty entry, so a
  // board in the middle of a clear never reads a missing cell.
  bool CheckSame(int x, int y, int type) const;
  // Some neighbour of (x, y) of its type continues to a third cell of that type.
  bool CheckOneItem(int x, int y) const;
  // Some neighbour of (x, y), other than (tx, ty), has the type of the cell at (tx, ty).
  bool CheckNextItem(int x, int y, int tx, int ty) const;
  // Alive exactly when three cells of one type form a path of neighbours (diagonals included).
  bool HasChain() const;

  // One cell's move of a fall: from (x, fromY) to (x, toY) in its column.
  struct Move {
    int x, fromY, toY;
  };
  // Gravity: in each column the cells slide down over the empty entries, in order. The moves
  // are appended to `moves` (bottom first) and `refill[x]` gets the number of empty entries
  // left at the top of column x. The board itself is updated, with the top entries left empty.
  void Fall(std::vector<Move>& moves, std::array<int, W>& refill);

 private:
  std::array<int, W * H> types_;
};

// Whether two cells are neighbours in a chain: one step in any of the eight directions.
inline bool IsNeighbour(int ax, int ay, int bx, int by) {
  int dx = ax - bx, dy = ay - by;
  return dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1 && (dx != 0 || dy != 0);
}

}  // namespace farm
