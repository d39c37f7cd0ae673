#include "scene/EntityWalk.h"

#include "TestSupport.h"

#include <list>

using namespace engine;

// Reading ahead names the entries after the walk's position, and nothing past the end, while
// entries are removed under the walk.
TEST(EntityWalkTest, PeekReadsAheadOfTheWalk) {
    // The walk never reads the entities themselves.
    char places[4];
    Entity* entities[4];
    for (int n = 0; n < 4; ++n) entities[n] = reinterpret_cast<Entity*>(&places[n]);
    std::list<Entity*> list(entities, entities + 4);
    EntityWalk walk(list);
    EXPECT_EQ(walk.Peek(), entities[0]);
    EXPECT_EQ(walk.Peek(3), entities[3]);
    EXPECT_EQ(walk.Peek(4), nullptr);
    EXPECT_EQ(walk.Next(), entities[0]);
    EXPECT_EQ(walk.Peek(), entities[1]);
    EXPECT_EQ(walk.Peek(2), entities[3]);
    EXPECT_EQ(walk.Peek(3), nullptr);
    EntityWalk::Erase(list, std::next(list.begin()));
    EXPECT_EQ(walk.Peek(), entities[2]);
    EXPECT_EQ(walk.Peek(1), entities[3]);
    EXPECT_EQ(walk.Peek(-1), entities[2]);
}
