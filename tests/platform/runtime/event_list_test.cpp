/*
 * Checks event lists, object references and Euler rotations of the runtime. The event list tests
 * share a fixture whose scene holds two recording components, a and b. Entries reach a method
 * through its registered operation, each call appends a line to the component's record, and the
 * test then compares that record with the expected calls. The reference and rotation tests need no
 * engine and stand alone.
 */
#include <gtest/gtest.h>

#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"

namespace longshot {
namespace {

class Sink : public Behaviour {
public:
    std::vector<std::string> got;
    void Ping() { got.push_back("ping"); }
    void Take(int v) { got.push_back("int " + std::to_string(v)); }
    void Name(std::string s) { got.push_back("str " + s); }
    void Boom() { throw std::runtime_error("entry failed"); }
};

LONGSHOT_REGISTER(EventListSink) {
    registerComponent<Sink, Behaviour>("EventListSink")
        .op("Ping", &Sink::Ping)
        .op("Take", &Sink::Take)
        .op("Name", &Sink::Name)
        .op("Boom", &Sink::Boom);
}

// Looks the operation up by its registered name, so a method must be registered above before an
// entry can call it. The default mode suits operations without a parameter, such as Ping.
EventEntry entry(Sink* s, const char* op, EventEntry::ArgMode mode = EventEntry::ArgMode::None, Arg fixed = {}) {
    EventEntry e;
    e.target.reset(&s->object());
    e.component.reset(s);
    e.op = typeOf<Sink>()->findOp(op);
    e.opName = op;
    e.argMode = mode;
    e.fixed = std::move(fixed);
    return e;
}

struct EventListTest : ::testing::Test {
    void SetUp() override {
        log::setQuiet(true);
        Scene* s = engine.newScene();
        a = s->createObject("A")->addComponent<Sink>();
        b = s->createObject("B")->addComponent<Sink>();
    }
    Engine engine;
    Sink* a = nullptr;
    Sink* b = nullptr;
};

TEST_F(EventListTest, EntriesRunInOrderWithFixedOrPassedArgumentsThenListeners) {
    EventListT<int> list;
    // Fixed mode ignores the value given to invoke: a records 7 although 3 is passed, while b, in
    // Passed mode, records 3.
    list.entries.push_back(entry(a, "Take", EventEntry::ArgMode::Fixed, Arg(7)));
    list.entries.push_back(entry(b, "Take", EventEntry::ArgMode::Passed));
    list.entries.push_back(entry(a, "Ping"));
    std::vector<int> heard;
    list.addListener([&](int v) { heard.push_back(v); });
    list.invoke(3);
    EXPECT_EQ(a->got, (std::vector<std::string>{"int 7", "ping"}));
    EXPECT_EQ(b->got, (std::vector<std::string>{"int 3"}));
    EXPECT_EQ(heard, (std::vector<int>{3}));
}

TEST_F(EventListTest, EntryWhoseTargetIsGoneIsSkippedAndAFailingEntryEndsOnlyItself) {
    EventList list;
    list.entries.push_back(entry(b, "Ping"));
    list.entries.push_back(entry(a, "Boom"));
    list.entries.push_back(entry(a, "Ping"));
    b->object().destroy();
    // destroy() is followed by one frame before the list runs, so b must not be used from here on.
    engine.runFrames(1);
    // Clearing after the frame leaves only lines logged by invoke() for the count below.
    log::clearJournal();
    list.invoke();
    EXPECT_EQ(a->got, (std::vector<std::string>{"ping"}));
    EXPECT_EQ(log::countLines("entry failed"), 1);
}

TEST_F(EventListTest, ObjectOperationsAndNamedMessages) {
    EventList list;
    EventEntry off;
    off.target.reset(&b->object());
    off.objectOp = Registry::instance().findObjectOp("SetActive");
    off.argMode = EventEntry::ArgMode::Fixed;
    off.fixed = false;
    list.entries.push_back(off);
    // The copy keeps Fixed mode; only the target, the operation and the argument change, the
    // argument now being the name of the message.
    EventEntry msg = off;
    msg.target.reset(&a->object());
    msg.objectOp = Registry::instance().findObjectOp("SendMessage");
    msg.fixed = std::string("Ping");
    list.entries.push_back(msg);
    list.invoke();
    EXPECT_FALSE(b->object().activeSelf());
    EXPECT_EQ(a->got, (std::vector<std::string>{"ping"}));
    EXPECT_EQ(sendMessage(a->object(), "Nope"), 0);
    EXPECT_EQ(sendMessage(a->object(), "Take"), 0) << "named messages carry no argument";
}

TEST_F(EventListTest, ArgumentsConvertOrFailClearly) {
    const OpInfo* take = typeOf<Sink>()->findOp("Take");
    // A bool converts to an int parameter, so true is recorded as "int 1"; text is refused before
    // Take records anything.
    take->call(*a, Arg(true));
    EXPECT_THROW(take->call(*a, Arg(std::string("x"))), ArgumentError);
    const OpInfo* name = typeOf<Sink>()->findOp("Name");
    EXPECT_EQ(name->arg->kind, FieldKind::String);
    name->call(*a, Arg(std::string("x")));
    EXPECT_EQ(a->got, (std::vector<std::string>{"int 1", "str x"}));
}

TEST(RefTest, ReadsEmptyOnceTheTargetIsGoneEvenWhenItsSlotIsReused) {
    Ref<SceneObject> r;
    {
        // The inner block ends the object's life while r lives on, without r being reset by hand.
        SceneObject o("X");
        r.reset(&o);
        EXPECT_EQ(r.get(), &o);
    }
    EXPECT_FALSE(r);
    EXPECT_TRUE(r.dangling());
    SceneObject again("Y");  // may take the same slot and address
    EXPECT_FALSE(r);
}

TEST(MathTest, EulerRotatesZThenXThenY) {
    const Vec3 f = forwardOf(euler(0, 90, 0));
    EXPECT_NEAR(glm::distance(f, Vec3(1, 0, 0)), 0, 1e-5);
    const Vec3 down = forwardOf(euler(90, 0, 0));
    EXPECT_NEAR(glm::distance(down, Vec3(0, -1, 0)), 0, 1e-5) << "pitching +90 looks down";
    const Quat q = euler(30, 45, 60);
    // Quaternion products apply from right to left, so z turns first, then x, then y.
    const Quat expected = euler(0, 45, 0) * euler(30, 0, 0) * euler(0, 0, 60);
    EXPECT_NEAR(angleBetween(q, expected), 0, 1e-3);
    // Reading back 30, 45, 60 works because the pitch is well away from 90 degrees, where Euler
    // angles stop being unique.
    const Vec3 back = eulerAngles(q);
    EXPECT_NEAR(angleBetween(euler(back), q), 0, 1e-2);
    EXPECT_NEAR(back.x, 30, 1e-3);
    EXPECT_NEAR(back.y, 45, 1e-3);
    EXPECT_NEAR(back.z, 60, 1e-3);
}

}  // namespace
}  // namespace longshot
