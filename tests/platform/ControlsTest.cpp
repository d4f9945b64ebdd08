/*
 * Checks the event rules of the model controls with no widget toolkit. OnClick and OnChange
 * handlers run on each real change, whether code or a user action made it, and not on repeated
 * values, captions or enabling. User actions such as Click, ClickItem and KeyDown are ignored
 * while the control or any parent is disabled, but setters called from code still apply. Joined
 * radio buttons stay exclusive. Menu items insert, delete and gate clicks through their parents.
 * Subscribe observers see the same changes as the handlers.
 */
#include <gtest/gtest.h>

#include "platform/Controls.h"
#include "platform/Menu.h"

using namespace platform;

namespace {
// Records how often its handlers ran and on which control they last ran. One Counter may serve
// several controls, and clicks then totals them all.
struct Counter {
    int clicks = 0;
    Control* last = nullptr;
    // The returned handler captures this, so the Counter must outlive every control that holds the
    // handler.
    NotifyEvent Handler() {
        return [this](Control& s) {
            ++clicks;
            last = &s;
        };
    }
};
}  // namespace

TEST(EventRule, CheckBoxRunsItsHandlerOnEveryRealChangeOnly) {
    CheckBox box("Box", nullptr, {}, "x");
    Counter c;
    box.OnClick = c.Handler();
    box.SetChecked(false);  // no change
    EXPECT_EQ(c.clicks, 0);
    box.SetChecked(true);
    box.SetChecked(true);
    EXPECT_EQ(c.clicks, 1);
    // Click toggles the box from checked to unchecked, which is a real change, so the handler runs
    // a second time.
    box.Click();  // the user's click toggles
    EXPECT_FALSE(box.Checked());
    EXPECT_EQ(c.clicks, 2);
    box.SetEnabled(false);
    box.SetCaption("y");
    EXPECT_EQ(c.clicks, 2);
}

TEST(EventRule, RadioPairSelectsExclusivelyAndOnlySelectionRunsHandlers) {
    RadioButton a("A", nullptr, {}, "a"), b("B", nullptr, {}, "b");
    RadioButton::Join({&a, &b});
    Counter ca, cb;
    a.OnClick = ca.Handler();
    bool seenExclusive = false;
    b.OnClick = [&](Control& s) {
        cb.Handler()(s);
        // This is read inside b's handler, so it shows whether a was already cleared before the
        // newly selected button reported.
        seenExclusive = !a.Checked();
    };
    a.SetChecked(true);
    EXPECT_EQ(ca.clicks, 1);
    b.SetChecked(true);
    EXPECT_TRUE(b.Checked());
    EXPECT_FALSE(a.Checked());
    EXPECT_TRUE(seenExclusive);
    EXPECT_EQ(ca.clicks, 1);  // becoming unselected runs nothing
    EXPECT_EQ(cb.clicks, 1);
    b.Click();  // already selected
    EXPECT_EQ(cb.clicks, 1);
}

TEST(EventRule, DetachedHandlerRunsNothingAndRunsAgainWhenAttached) {
    RadioGroup g("G", nullptr, {}, "Mode", {"a", "b", "c"});
    Counter c;
    g.OnClick = c.Handler();
    // The copied std::function keeps the handler alive while OnClick is empty, so it can be put
    // back unchanged.
    auto saved = g.OnClick;
    g.OnClick = nullptr;
    g.SetItemIndex(1);
    EXPECT_EQ(c.clicks, 0);
    g.OnClick = saved;
    g.SetItemIndex(2);
    EXPECT_EQ(c.clicks, 1);
}

TEST(RadioGroup, ValidChangesRunHandlerAndDisabledItemsRefuseUserClicks) {
    RadioGroup g("G", nullptr, {}, "Mode", {"a", "b", "c"});
    Counter c;
    g.OnClick = c.Handler();
    g.SetItemIndex(0);
    g.SetItemIndex(-1);  // nothing selected: no handler
    // An index outside 0..2 leaves nothing selected, just as -1 does, and neither runs the
    // handler, so the count stays at the one click from index 0.
    g.SetItemIndex(7);   // out of range selects nothing
    EXPECT_EQ(g.ItemIndex(), -1);
    EXPECT_EQ(c.clicks, 1);
    g.SetItemEnabled(0, false);
    g.ClickItem(0);
    EXPECT_EQ(g.ItemIndex(), -1);
    // The disabled item only blocks ClickItem. Code can still select the item, which also runs the
    // handler and brings the count to 2.
    g.SetItemIndex(0);  // the program may still select a disabled item
    EXPECT_EQ(g.ItemIndex(), 0);
    EXPECT_EQ(c.clicks, 2);
}

TEST(TrackBar, ClampsAndReportsOnlyRealChanges) {
    TrackBar t("T", nullptr, {}, -125, 125);
    std::vector<int> seen;
    t.OnChange = [&](Control&) { seen.push_back(t.Position()); };
    // 300 is clamped to the maximum 125 and reported. Setting 125 again is no change. -400 clamps
    // to -125 and is reported.
    t.SetPosition(300);
    t.SetPosition(125);
    t.SetPosition(-400);
    EXPECT_EQ(seen, (std::vector<int>{125, -125}));
}

TEST(TrackBar, KeyDownRunsBeforeTheKeyMovesAndCanSwallowIt) {
    TrackBar t("T", nullptr, {}, -125, 125);
    t.SetPageSize(25);
    std::vector<std::pair<int, int>> log;  // key, position at the time
    t.OnKeyDown = [&](Control&, int& key, unsigned) {
        log.emplace_back(key, t.Position());
        if (key == keys::Numpad0) key = 0;
    };
    t.KeyDown(keys::Down);
    t.KeyDown(keys::Prior);
    t.KeyDown(keys::Numpad0);
    // Each handler call sees the position from before its key. Down moves from 0 to 1. Prior moves
    // by the page size 25, from 1 to -24. The handler zeroes Numpad0, so that key moves nothing.
    EXPECT_EQ(log, (std::vector<std::pair<int, int>>{
                       {keys::Down, 0}, {keys::Prior, 1}, {keys::Numpad0, -24}}));
    EXPECT_EQ(t.Position(), -24);
}

TEST(Enabling, ParentsDisableEverythingInsideAndDisabledControlsIgnoreUsers) {
    GroupBox group("G", nullptr, {}, "g");
    Button button("B", &group, {}, "b");
    Counter c;
    button.OnClick = c.Handler();
    group.SetEnabled(false);
    // Enabled keeps the button's own flag. EffectivelyEnabled also takes the parent into account,
    // and Click follows EffectivelyEnabled.
    EXPECT_TRUE(button.Enabled());
    EXPECT_FALSE(button.EffectivelyEnabled());
    button.Click();
    EXPECT_EQ(c.clicks, 0);
    group.SetEnabled(true);
    button.Click();
    EXPECT_EQ(c.clicks, 1);
}

TEST(Menu, ItemsInsertDeleteAndClickThroughEnabledParents) {
    MainMenu menu("M");
    MenuItem& com = menu.Add("MCOM", "COM");
    com.Add("Neusuchen1", "Hledat COM    ");
    com.Add("N2", "-");
    MenuItem& port = com.Add("COM3", "COM3");
    Counter c;
    port.OnClick = c.Handler();
    com.Insert(2, "COM1", "COM1");
    EXPECT_EQ(com.IndexOf(&port), 3);
    com.SetEnabled(false);
    // The item itself is enabled, but its disabled parent item blocks the click.
    port.Click();
    EXPECT_EQ(c.clicks, 0);
    com.SetEnabled(true);
    port.Click();
    EXPECT_EQ(c.clicks, 1);
    EXPECT_EQ(c.last, &port);
    // Inserting COM1 at index 2 pushed COM3 to 3. Deleting index 2 removes COM1, so COM3 is back
    // at 2 and three items remain.
    com.Delete(2);
    EXPECT_EQ(com.Count(), 3);
    EXPECT_EQ(com.Item(2).Name(), "COM3");
}

TEST(Notification, ObserversSeeChangesButNotNoOps) {
    Label label("L", nullptr, {}, "a");
    int n = 0;
    int id = label.Subscribe([&](Control&) { ++n; });
    label.SetCaption("a");
    label.SetCaption("b");
    // Only the change to "b" notifies. Setting "a" again is no change, and "c" comes after
    // Unsubscribe.
    label.Unsubscribe(id);
    label.SetCaption("c");
    EXPECT_EQ(n, 1);
}

TEST(Enabling, EveryKindOfUserInputIsIgnoredInsideADisabledGroupButCodeStillSets) {
    GroupBox group("G", nullptr, {}, "g");
    Button button("Button", &group, {}, "b");
    CheckBox box("Box", &group, {}, "c");
    RadioButton radio("Radio", &group, {}, "r");
    RadioGroup modes("Modes", &group, {}, "m", {"a", "b", "c"});
    TrackBar bar("Bar", &group, {}, -125, 125);
    Counter c;
    // All five controls share one Counter, so c.clicks is the total over every handler.
    button.OnClick = box.OnClick = radio.OnClick = modes.OnClick = bar.OnChange = c.Handler();
    const std::pair<const char*, std::function<void()>> userInputs[] = {
        {"button click", [&] { button.Click(); }},
        {"check box click", [&] { box.Click(); }},
        {"radio button click", [&] { radio.Click(); }},
        {"radio group item", [&] { modes.ClickItem(2); }},
        {"track bar key", [&] { bar.KeyDown(keys::Down); }},
    };
    group.SetEnabled(false);
    for (const auto& [what, input] : userInputs) {
        input();
        EXPECT_EQ(c.clicks, 0) << what;
    }
    // Ignored input also leaves the state of each control unchanged, not just its handler silent.
    EXPECT_FALSE(box.Checked());
    EXPECT_FALSE(radio.Checked());
    EXPECT_EQ(modes.ItemIndex(), -1);
    EXPECT_EQ(bar.Position(), 0);

    // The program's own settings are not user input: they take effect and run handlers.
    box.SetChecked(true);
    radio.SetChecked(true);
    modes.SetItemIndex(1);
    // Box, radio and modes each ran their handler once from code, even though the group is
    // disabled.
    EXPECT_EQ(c.clicks, 3);

    group.SetEnabled(true);
    for (const auto& [what, input] : userInputs)
        input();
    // The button, the box (unticked again), the group's new item and the bar; the radio
    // button was selected already.
    EXPECT_EQ(c.clicks, 7);
    EXPECT_FALSE(box.Checked());
    EXPECT_EQ(modes.ItemIndex(), 2);
    EXPECT_EQ(bar.Position(), 1);
}
