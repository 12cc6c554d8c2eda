#pragma once
// The per-kind pictures and names that the plots, the dialogs, the orders and the link game
// share: a data asset, data/assets/<name>.json, read once per running game.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "client/account/player.h"
#include "engine/base/result.h"
#include "engine/json/json.h"

namespace farm {

struct VegRes {
  std::string spr_icon;
  std::string spr_active;                // the highlighted link-game picture
  std::array<std::string, 3> spr_lvs;    // Mini, Mid, Mature
};

class VegScript {
 public:
  // {"VegRes": [{"spr_icon", "spr_active", "spr_lvs": [3]} × 9], "VegName": [9 texts]};
  // `source` names the asset in errors.
  static eng::Result<VegScript> Parse(const eng::Json& doc, std::string_view source);
  // The asset of that name from the game's assets; nullptr (logged) when missing or malformed.
  static const VegScript* Find(std::string_view name);

  // Picture lv (1..3) of the kind; "" for a kind or level out of range.
  std::string GetSprByLv(VegType type, int lv) const;
  // The first kind's icon for a kind above 9.
  std::string GetIconSpr(VegType type) const;
  std::string GetActiveSpr(VegType type) const;
  std::string GetName(VegType type) const;
  std::string GetAniName(VegType type) const;

  std::vector<VegRes> vegRes;
  std::vector<std::string> vegName;
  // The link game's colour animation per kind, fixed with the asset.
  static constexpr std::array<std::string_view, 9> AniName = {
      "Color_Yellow", "Color_Purple", "Color_Green", "Color_Yellow", "Color_Orange",
      "Color_Purple", "Color_Red",    "Color_Green", "Color_Orange"};

 private:
  const VegRes* Res(VegType type) const;
};

}  // namespace farm
