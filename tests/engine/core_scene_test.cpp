// Scenes and nodes: tree operations, draw and touch order, buttons, keys, scene replacement and
// the sprite's quad.
#include <string>
#include <vector>

#include "engine/core/action.h"
#include "engine/core/menu.h"
#include "engine/core/sprite.h"
#include "tests/engine/core_fixture.h"

using namespace engine;

namespace {

class HelloWorld : public Layer {};

class SceneTest : public coretest::CoreTest {
  protected:
    Scene* scene = nullptr;
    void SetUp() override {
        CoreTest::SetUp();
        scene = runScene();
    }
    // A 4x4 sprite whose red channel tells it apart in the draw list.
    Sprite* addMarked(Node* parent, std::uint8_t id, int z, Vec2 pos = {100, 100}) {
        auto s = Sprite::createFromFile("a.png");
        s->setColor({id, 0, 0});
        s->setPosition(pos);
        return parent->addChild(std::move(s), z);
    }
    std::vector<int> drawnIds() {
        std::vector<int> ids;
        for (const Quad& q : drawList()) ids.push_back(q.v[0].r);
        return ids;
    }
};

// Records in `log` when its touch listener is asked, and claims the touch if `claim`.
Node* addListener(Node* parent, int z, std::vector<std::string>& log, std::string name, bool claim) {
    auto n = std::make_unique<Node>();
    n->setTouchHandlers({[&log, name, claim](Vec2) {
                             log.push_back(name);
                             return claim;
                         },
                         nullptr, [&log, name](Vec2) { log.push_back(name + " ended"); }});
    return parent->addChild(std::move(n), z);
}

}  // namespace

TEST_F(SceneTest, DrawOrderIsZThenOrderOfAddingWithNegativeZBelowTheParent) {
    Sprite* parent = addMarked(scene, 1, 0);
    addMarked(parent, 2, 1);
    addMarked(parent, 3, -1);
    Sprite* c4 = addMarked(parent, 4, 0);
    Sprite* c5 = addMarked(parent, 5, 1);
    addMarked(c4, 6, -5);  // below c4 but still above the parent
    EXPECT_EQ(drawnIds(), std::vector<int>({3, 1, 6, 4, 2, 5}));

    c5->setLocalZOrder(0);  // equal z: order of adding decides
    EXPECT_EQ(drawnIds(), std::vector<int>({3, 1, 6, 4, 5, 2}));
    c4->setVisible(false);  // hides its subtree too
    EXPECT_EQ(drawnIds(), std::vector<int>({3, 1, 5, 2}));
    parent->setOpacity(0);  // adds no quad of its own; opacity does not cascade to the children
    EXPECT_EQ(drawnIds(), std::vector<int>({3, 5, 2}));
}

TEST_F(SceneTest, TouchesGoTopmostFirstToTheFirstListenerThatClaims) {
    std::vector<std::string> log;
    Node* base = addListener(scene, 0, log, "base", false);
    addListener(base, -1, log, "below base", true);
    addListener(base, 0, log, "on base", false);  // z 0 draws after (above) its parent
    addListener(scene, 2, log, "top", false);
    addListener(scene, 1, log, "middle", false);
    Node* hidden = addListener(scene, 3, log, "hidden", true);
    hidden->setVisible(false);
    director().touchBegan({5, 5});
    director().touchEnded({5, 5});
    EXPECT_TRUE(log.empty()) << "input waits for the next tick";
    tick();
    EXPECT_EQ(log, std::vector<std::string>(
                       {"top", "middle", "on base", "base", "below base", "below base ended"}));
}

TEST_F(SceneTest, ButtonShowsPressedImageAndRunsHandlerOnlyWhenTouchEndsOnIt) {
    std::vector<Button*> pressed;
    std::vector<std::string> log;
    addListener(scene, -10, log, "layer", true);
    auto menu = std::make_unique<Menu>();
    menu->setPosition(100, 100);
    Button* b = menu->addButton(
        Button::create("a.png", "pressed.png", [&](Button* self) { pressed.push_back(self); }));
    b->setScale(2);  // 8 x 8 around (100, 100)
    Menu* m = scene->addChild(std::move(menu), 5);
    EXPECT_EQ(b->getImageName(), "a.png");

    director().touchBegan({103, 103});
    tick();
    EXPECT_EQ(b->getImageName(), "pressed.png");
    director().touchMoved({120, 120});
    tick();
    EXPECT_EQ(b->getImageName(), "a.png");
    director().touchMoved({97, 97});
    tick();
    EXPECT_TRUE(b->isPressed());
    director().touchEnded({97, 97});
    tick();
    EXPECT_EQ(pressed, std::vector<Button*>({b}));
    EXPECT_FALSE(b->isPressed());

    // Ending off the button runs nothing.
    director().touchBegan({100, 100});
    director().touchEnded({130, 100});
    tick();
    EXPECT_EQ(pressed.size(), 1u);
    EXPECT_TRUE(log.empty());

    // A disabled button, a disabled or hidden menu, and a button outside a menu pass the
    // touch on to the listener.
    auto loose = Button::create("a.png", "pressed.png", [&](Button* self) { pressed.push_back(self); });
    loose->setPosition(300, 100);
    scene->addChild(std::move(loose), 6);
    const struct {
        const char* what;
        Vec2 at;
        bool buttonEnabled, menuEnabled, menuVisible;
    } cases[] = {{"disabled button", {100, 100}, false, true, true},
                 {"disabled menu", {100, 100}, true, false, true},
                 {"hidden menu", {100, 100}, true, true, false},
                 {"button outside a menu", {300, 100}, true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        b->setEnabled(c.buttonEnabled);
        m->setEnabled(c.menuEnabled);
        m->setVisible(c.menuVisible);
        director().touchBegan(c.at);
        director().touchEnded(c.at);
        tick();
        EXPECT_EQ(log, std::vector<std::string>({"layer", "layer ended"}));
        EXPECT_EQ(pressed.size(), 1u);
    }
}

TEST_F(SceneTest, TopmostOfOverlappingButtonsWinsAndMenuScaleMovesButtons) {
    std::vector<std::string> hits;
    auto low = std::make_unique<Menu>();
    low->addButton(Button::create("a.png", "a.png", [&](Button*) { hits.push_back("low"); }))
        ->setPosition(50, 50);
    scene->addChild(std::move(low), 1);
    auto high = std::make_unique<Menu>();
    high->setPosition(25, 25);
    high->setScale(2);  // button offset (12.5, 12.5) lands at (50, 50), 8 x 8
    high->addButton(Button::create("a.png", "a.png", [&](Button*) { hits.push_back("high"); }))
        ->setPosition(12.5f, 12.5f);
    scene->addChild(std::move(high), 2);
    director().touchBegan({53, 53});
    director().touchEnded({53, 53});
    tick();
    EXPECT_EQ(hits, std::vector<std::string>({"high"}));
}

TEST_F(SceneTest, HandlerMayRemoveItsOwnButton) {
    auto menu = std::make_unique<Menu>();
    Menu* m = menu.get();
    int runs = 0;
    Button* b = menu->addButton(Button::create("a.png", "pressed.png", [&](Button* self) {
        ++runs;
        self->removeFromParent();
        self->setPressed(true);  // still alive until the end of the tick
    }));
    b->setPosition(10, 10);
    b->runAction(repeatForever(rotateBy(1.0f, 90)));
    scene->addChild(std::move(menu));
    director().touchBegan({10, 10});
    director().touchEnded({10, 10});
    tick();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(m->getChildrenCount(), 0u);
    EXPECT_EQ(director().actionManager().size(), 0u);  // the button, and its action, are gone
    // A touch after it is gone reaches nothing (and touches no freed memory).
    director().touchBegan({10, 10});
    director().touchEnded({10, 10});
    tick();
    EXPECT_EQ(runs, 1);
}

TEST_F(SceneTest, TrackedNodeRemovedMidTouchGetsNoEnd) {
    std::vector<std::string> log;
    Node* n = addListener(scene, 0, log, "n", true);
    director().touchBegan({1, 1});
    tick();
    n->removeFromParent();
    tick();  // n is destroyed here
    director().touchEnded({1, 1});
    tick();
    EXPECT_EQ(log, std::vector<std::string>({"n"}));
}

namespace {
struct Screen : Layer {
    std::vector<std::uint64_t>* fired;
    bool* destroyed;
    Screen(std::vector<std::uint64_t>* f, bool* d) : fired(f), destroyed(d) {
        schedule(&Screen::Every, 1.0f);
    }
    ~Screen() override { *destroyed = true; }
    void Every(float) { fired->push_back(Director::get().getTickCount()); }
};
std::unique_ptr<Scene> sceneWith(std::unique_ptr<Layer> layer) {
    auto s = std::make_unique<Scene>();
    s->addChild(std::move(layer));
    return s;
}
}  // namespace

TEST_F(SceneTest, SceneReplacementTakesEffectAtTheEndOfTheTick) {
    std::vector<std::uint64_t> oldFired, newFired;
    bool oldGone = false, newGone = false;
    director().replaceScene(sceneWith(std::make_unique<Screen>(&oldFired, &oldGone)));
    tick();  // scene "old" runs from now
    Scene* old = director().getRunningScene();
    ASSERT_NE(old, scene);
    // The replacement is asked for from a callback of the old scene during tick 61.
    Node* trigger = old->getScreenLayer();
    bool replaced = false;
    trigger->scheduleCallback(
        CallbackKey{},
        [&](float) {
            if (director().getTickCount() != 61 || replaced) return;
            replaced = true;
            director().replaceScene(sceneWith(std::make_unique<Screen>(&newFired, &newGone)));
            EXPECT_EQ(director().getRunningScene(), old);
        },
        0.0f);
    tick(60);
    EXPECT_EQ(oldFired, std::vector<std::uint64_t>({61}));  // its timer still fires in tick 61
    EXPECT_TRUE(oldGone);
    EXPECT_EQ(director().getRunningScene()->getScreenLayer()->typeName(), "Screen");
    tick(120);
    EXPECT_EQ(oldFired, std::vector<std::uint64_t>({61}));
    EXPECT_EQ(newFired, std::vector<std::uint64_t>({121, 181}));  // counted from tick 62
    EXPECT_FALSE(newGone);
    // The running screen writes to this function's flags when it goes: it goes while they exist.
    director().reset();
    EXPECT_TRUE(newGone);
}

// With a readiness check, a change the new scene is not ready for is held at the end of its tick:
// the old scene stays and game time stands still; once ready, the change takes effect as at the
// end of that tick, so the new scene's timers count the same ticks as without waiting. Input that
// arrives meanwhile goes to the new scene at its first tick.
TEST_F(SceneTest, AHeldSceneChangeWaitsWithoutTicksAndThenTakesEffectAsAtTheEndOfItsTick) {
    std::vector<std::uint64_t> oldFired, newFired;
    bool oldGone = false, newGone = false;
    director().replaceScene(sceneWith(std::make_unique<Screen>(&oldFired, &oldGone)));
    tick();
    Scene* old = director().getRunningScene();
    int asked = 0;
    bool ready = false;
    director().setSceneReadiness([&](const Scene& next) {
        ++asked;
        EXPECT_EQ(next.getScreenLayer()->typeName(), "Screen");
        return ready;
    });
    EXPECT_FALSE(director().sceneChangeWaits()) << "nothing is held";
    director().replaceScene(sceneWith(std::make_unique<Screen>(&newFired, &newGone)));
    tick();  // tick 2: the change is asked for and held
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(director().isSceneChangeHeld());
    EXPECT_EQ(director().getRunningScene(), old);
    EXPECT_FALSE(oldGone);
    std::vector<std::string> touches;
    for (int frame = 0; frame < 5; ++frame) EXPECT_TRUE(director().sceneChangeWaits());
    EXPECT_EQ(asked, 6);
    EXPECT_EQ(director().getTickCount(), 2u);
    EXPECT_EQ(director().sceneChanges(), 1u) << "only the first replacement so far";
    ready = true;
    EXPECT_FALSE(director().sceneChangeWaits());
    EXPECT_TRUE(oldGone);
    EXPECT_FALSE(director().isSceneChangeHeld());
    EXPECT_EQ(director().getRunningScene()->getScreenLayer()->typeName(), "Screen");
    EXPECT_NE(director().getRunningScene(), old);
    EXPECT_EQ(director().sceneChanges(), 2u);
    addListener(director().getRunningScene(), 0, touches, "new", true);
    director().touchBegan({1, 1});
    tick(60);
    EXPECT_EQ(touches, std::vector<std::string>({"new"}));
    EXPECT_EQ(newFired, std::vector<std::uint64_t>({62})) << "counted from tick 3, as without waiting";
    EXPECT_FALSE(newGone);

    // A tick asked for while a change is held applies the change first.
    bool thirdGone = false;
    std::vector<std::uint64_t> thirdFired;
    ready = false;
    director().replaceScene(sceneWith(std::make_unique<Screen>(&thirdFired, &thirdGone)));
    tick();  // tick 63
    ASSERT_TRUE(director().isSceneChangeHeld());
    tick(60);  // 64 .. 123
    EXPECT_TRUE(newGone);
    EXPECT_EQ(thirdFired, std::vector<std::uint64_t>({123}));
    director().reset();  // the running screen writes to thirdGone as it goes
}

TEST_F(SceneTest, KeyReleasesReachEveryKeyListenerAndWaitWhilePaused) {
    std::vector<int> keys;
    Node* a = scene->addChild(std::make_unique<Node>());
    a->setKeyReleasedHandler([&](int code) { keys.push_back(code); });
    Node* b = a->addChild(std::make_unique<Node>());
    b->setKeyReleasedHandler([&](int code) { keys.push_back(code * 10); });
    scene->addChild(std::make_unique<Node>());
    auto outside = std::make_unique<Node>();
    outside->setKeyReleasedHandler([&](int code) { keys.push_back(-code); });
    director().pause();
    director().keyReleased(kKeyBack);
    tick();
    EXPECT_TRUE(keys.empty());
    director().resume();
    tick();
    EXPECT_EQ(keys, std::vector<int>({6, 60}));
    director().keyReleased(kKeyBackspace);
    tick();
    EXPECT_EQ(keys, std::vector<int>({6, 60, 7, 70}));
}

TEST_F(SceneTest, TagsTypeNamesAndScreenLayer) {
    auto layer = std::make_unique<HelloWorld>();
    Node* l = scene->addChild(std::move(layer));
    Node* first = l->addChild(std::make_unique<Node>(), 5, 7);
    l->addChild(std::make_unique<Node>(), -1, 7);
    first->addChild(std::make_unique<Node>(), 0, 9);
    EXPECT_EQ(l->getChildByTag(7), first);
    EXPECT_EQ(l->getChildByTag(9), nullptr);  // direct children only
    l->removeChildByTag(7);
    EXPECT_EQ(l->getChildrenCount(), 1u);
    EXPECT_EQ(l->getChildByTag(7)->getLocalZOrder(), -1);
    EXPECT_EQ(scene->getScreenLayer(), l);
    EXPECT_EQ(l->typeName(), "HelloWorld");
    EXPECT_EQ(scene->typeName(), "Scene");
    EXPECT_EQ(Button::create("a.png", "a.png", nullptr)->typeName(), "Button");
    EXPECT_EQ(l->getContentSize(), Size(480, 320));
    l->removeAllChildren();
    EXPECT_EQ(l->getChildrenCount(), 0u);
    l->removeChild(nullptr);
}

TEST_F(SceneTest, SpriteQuadCornersTexCoordsAndTint) {
    Sprite* s = scene->addChild(Sprite::createFromFile("sheet.png"));  // 8 x 4
    s->setPosition(100, 50);
    s->setColor({10, 20, 30});
    s->setOpacity(128);
    s->setTextureRect({4, 0, 4, 2});  // right half, top row pair
    EXPECT_EQ(s->getContentSize(), Size(4, 2));
    DrawList dl = drawList();
    ASSERT_EQ(dl.size(), 1u);
    const Quad& q = dl[0];
    EXPECT_EQ(q.texture, s->getTexture().get());
    const float expected[4][4] = {
        {98, 49, 0.5f, 0.5f}, {102, 49, 1, 0.5f}, {102, 51, 1, 0}, {98, 51, 0.5f, 0}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(q.v[i].x, expected[i][0]);
        EXPECT_FLOAT_EQ(q.v[i].y, expected[i][1]);
        EXPECT_FLOAT_EQ(q.v[i].u, expected[i][2]);
        EXPECT_FLOAT_EQ(q.v[i].v, expected[i][3]);
        EXPECT_EQ(q.v[i].r, 10);
        EXPECT_EQ(q.v[i].b, 30);
        EXPECT_EQ(q.v[i].a, 128);
    }
    s->setFlippedX(true);
    dl = drawList();
    EXPECT_FLOAT_EQ(dl[0].v[0].u, 1);
    EXPECT_FLOAT_EQ(dl[0].v[1].u, 0.5f);
    EXPECT_EQ(s->getBoundingBox(), Rect(98, 49, 4, 2));

    director().assets().addSpriteFrames("sheet.plist");
    s->setFrame("f2.png");
    EXPECT_EQ(s->getImageName(), "f2.png");
    EXPECT_EQ(s->getContentSize(), Size(4, 4));
    s->setImageFile("wide.png");
    EXPECT_EQ(s->getContentSize(), Size(8, 2));
    try {
        s->setImageFile("nope.png");
        FAIL() << "a missing image must throw";
    } catch (const AssetError& e) {
        EXPECT_EQ(e.file(), "nope.png");
    }
    EXPECT_EQ(s->getImageName(), "wide.png");  // unchanged after the failure
}

// Children removed and added in any mix (enough removals to sweep the empty places out several
// times) keep the draw order a model of (z, order of adding) predicts, along with the count and
// the lookup by tag.
TEST_F(SceneTest, RemovalsAndAdditionsInAnyMixKeepZThenOrderOfAdding) {
    struct Kept {
        Node* node;
        int z;
        int arrival;
    };
    std::vector<Kept> model;
    int arrivals = 0;
    auto add = [&](int z) {
        auto n = std::make_unique<Node>();
        n->setTag(arrivals);
        model.push_back({scene->addChild(std::move(n), z), z, arrivals++});
    };
    auto expectModel = [&](const char* when) {
        std::vector<Kept> sorted = model;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Kept& l, const Kept& r) {
            return l.z != r.z ? l.z < r.z : l.arrival < r.arrival;
        });
        std::vector<Node*> expected;
        for (const Kept& k : sorted) expected.push_back(k.node);
        ASSERT_EQ(scene->getChildren(), expected) << when;
        ASSERT_EQ(scene->getChildrenCount(), model.size()) << when;
        for (const Kept& k : model) ASSERT_EQ(scene->getChildByTag(k.arrival), k.node) << when;
    };
    for (int i = 0; i < 200; ++i) add(i % 7 - 3);
    expectModel("built");
    unsigned pick = 1;
    for (int round = 0; round < 12; ++round) {
        // Remove a third (some by pointer, some by tag), add a few, now and then change a z.
        for (std::size_t k = 0; k < model.size() / 3; ++k) {
            pick = pick * 1103515245u + 12345u;
            const std::size_t at = (pick >> 8) % model.size();
            if (k % 2 == 0)
                scene->removeChild(model[at].node);
            else
                scene->removeChildByTag(model[at].arrival);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        }
        if (round % 2 == 0) expectModel("after removals");
        for (int k = 0; k < 40; ++k) add((k * 5 + round) % 9 - 4);
        if (round % 4 == 3 && !model.empty()) {
            model.front().z = 99;
            model.front().node->setLocalZOrder(99);
        }
        expectModel("after additions");
        tick();  // destroys the removed ones
    }
    scene->removeAllChildren();
    model.clear();
    expectModel("all removed");
    add(1);
    add(0);
    expectModel("added after all were removed");
}

// Whether a node runs its actions and timers follows the subtree it is in, flag by flag: added to
// the running scene, removed from it, in a scene built but not yet running, and in a scene that
// stopped running.
TEST_F(SceneTest, NodesKnowWhetherTheyAreInTheRunningScene) {
    auto groupPtr = std::make_unique<Node>();
    Node* group = groupPtr.get();
    Node* leaf = group->addChild(std::make_unique<Node>());
    EXPECT_FALSE(leaf->isInRunningScene());  // a tree of its own
    scene->addChild(std::move(groupPtr));
    EXPECT_TRUE(group->isInRunningScene());
    EXPECT_TRUE(leaf->isInRunningScene());
    EXPECT_TRUE(scene->isInRunningScene());
    Node* late = leaf->addChild(std::make_unique<Node>());
    EXPECT_TRUE(late->isInRunningScene());

    int moves = 0;
    late->runAction(repeatForever(callFunc([&moves](Node*) { ++moves; })));

    auto next = std::make_unique<Scene>();
    Node* waiting = next->addChild(std::make_unique<Node>());
    int waitingMoves = 0;
    waiting->runAction(repeatForever(callFunc([&waitingMoves](Node*) { ++waitingMoves; })));
    Scene* nextRaw = next.get();
    director().replaceScene(std::move(next));
    EXPECT_FALSE(waiting->isInRunningScene());  // built, not running yet
    tick();
    EXPECT_EQ(moves, 1);         // the old scene ran its last tick
    EXPECT_EQ(waitingMoves, 0);  // the new one starts with the next tick
    EXPECT_TRUE(nextRaw->isInRunningScene());
    EXPECT_TRUE(waiting->isInRunningScene());
    tick();
    EXPECT_EQ(waitingMoves, 1);

    Node* inner = waiting->addChild(std::make_unique<Node>());
    waiting->removeFromParent();
    EXPECT_FALSE(waiting->isInRunningScene());
    EXPECT_FALSE(inner->isInRunningScene());
    EXPECT_FALSE(director().isInRunningScene(inner));
}
