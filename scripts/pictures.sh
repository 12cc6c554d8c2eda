#!/usr/bin/env bash
# Remakes the README's pictures: the headless demo of scripts/run.sh (launch, login, loading,
# the first farm) and the play-through tests, whose screenshots are kept per test in
# out/pictures/<suite>.<test>/ (FARM_PICTURES), then copied to docs/images/ under the README's
# names. Needs a build with tests (the normal one of the README, in $FARM_BUILD, default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FARM_BUILD:-build}
cmake --build "$build" -j4
rm -rf out/pictures out/shots
mkdir -p out/pictures docs/images

FARM_BUILD=$build FARM_PORT=${FARM_PORT:-18080} FARM_ADMIN_PORT=${FARM_ADMIN_PORT:-18081} \
  bash scripts/run.sh --no-build --new-player --demo
FARM_PICTURES=$PWD/out/pictures ctest --test-dir "$build" -j4 --timeout 300 \
  -R '^(Playthrough|AdPlaythrough|LinkPlaythrough|Rewards|RedeemPlaythrough|RankPlaythrough|VerifyPlaythrough|Invite|Withdrawal|Harvest)\.' \
  >out/pictures/ctest.log || { echo "pictures.sh: a play-through failed (out/pictures/ctest.log)" >&2; exit 1; }

# README picture <- where it is made.
while read -r picture from; do
  [ -z "$picture" ] && continue
  cp "$from" "docs/images/$picture"
  echo "docs/images/$picture <- $from"
done <<TABLE
launch.png out/shots/0-launch.png
login-toast.png out/shots/2-toast.png
loading.png out/shots/3-loading.png
main-screen.png out/shots/4-farm.png
farm.png out/pictures/Playthrough.TheRoadOfOneHarvest/ticks.png
offer.png out/pictures/Playthrough.TheRoadOfOneHarvest/offer.png
result.png out/pictures/Playthrough.TheRoadOfOneHarvest/result.png
topbar.png out/pictures/Playthrough.TheRoadOfOneHarvest/flight.png
claim-all.png out/pictures/Harvest.RipePlotThroughTheVideoCreditsTheServersChipsAndTwoRipePlotsHarvestAsTwo/claim-all.png
ad-video.png out/pictures/AdPlaythrough.RewardedVideoThroughTheStandInWithTheCoolDownOfGroupB/ad_video.png
link.png out/pictures/LinkPlaythrough.ADragOfThreeClearsThemTheCellAboveFallsNewOnesComeInAndTheBarFills/link-drag.png
wheel.png out/pictures/Rewards.ASpinStopsOnTheSegmentTheServerFixedAndPaysWhatThePopupShows/wheel.png
redeem.png out/pictures/RedeemPlaythrough.AWithdrawalPaysThroughTheServerAndTheHistoryListsItNewestFirst/redeem.png
redeem-reward.png out/pictures/RedeemPlaythrough.AWithdrawalPaysThroughTheServerAndTheHistoryListsItNewestFirst/redeem_reward.png
redeem-history.png out/pictures/RedeemPlaythrough.AWithdrawalPaysThroughTheServerAndTheHistoryListsItNewestFirst/redeem_history.png
rank.png out/pictures/RankPlaythrough.TodaysBoardsPageThroughUnderTheOwnRowAndYesterdaysPrizeShowsOnceADay/rank.png
rank-tips.png out/pictures/RankPlaythrough.TodaysBoardsPageThroughUnderTheOwnRowAndYesterdaysPrizeShowsOnceADay/rank_tips.png
rank-yesterday.png out/pictures/RankPlaythrough.TodaysBoardsPageThroughUnderTheOwnRowAndYesterdaysPrizeShowsOnceADay/rank_yesterday.png
verify.png out/pictures/VerifyPlaythrough.DraggingTheKnobToTheHolePassesAndTheServerAcceptsTheReport/verify.png
settings.png out/pictures/VerifyPlaythrough.TheSettingsPanelShowsTheAccountTogglesTheSoundAndLogsOut/settings.png
invite-home.png out/pictures/Invite.TheHomeShowsTheServersCommissionAndAFriendAddedOnTheServerAppearsInTheRecords/invite_home.png
invite-records.png out/pictures/Invite.TheHomeShowsTheServersCommissionAndAFriendAddedOnTheServerAppearsInTheRecords/invite_records.png
invite-share.png out/pictures/Invite.TheSharePanelSavesAPosterAndAQrCodeThatScanAndCopiesTheLink/share_poster.png
invite-poster.png out/pictures/Invite.TheSharePanelSavesAPosterAndAQrCodeThatScanAndCopiesTheLink/saved_poster.png
invite-redeem.png out/pictures/Withdrawal.ATierWithdrawnShowsTheSuccessAndTheServersCommissionAndARefusalStillCloses/invite_redeem.png
invite-success.png out/pictures/Withdrawal.ATierWithdrawnShowsTheSuccessAndTheServersCommissionAndARefusalStillCloses/invite_success.png
invite-history.png out/pictures/Withdrawal.ATierWithdrawnShowsTheSuccessAndTheServersCommissionAndARefusalStillCloses/invite_history.png
invite-commission.png out/pictures/Withdrawal.ATierWithdrawnShowsTheSuccessAndTheServersCommissionAndARefusalStillCloses/invite_commission.png
TABLE
