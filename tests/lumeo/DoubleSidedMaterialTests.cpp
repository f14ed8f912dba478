// A model-service material put on an object keeps the object's faces double-sided when its bundle
// material was.
#include "Fixture.h"

#include "lumeo/MaterialBehaviour.h"
#include "platform/render/Render.h"

using namespace Ardentix::Lumeo;

namespace {
class DoubleSidedMaterial : public LumeoTests::LumeoFixture {};
}  // namespace

TEST_F(DoubleSidedMaterial, ServiceMaterialsOfDoubleSidedFacesStayDoubleSided) {
    // Both values are needed: a flag stuck at one setting would pass one round and fail the other.
    for (bool doubleSided : {true, false}) {
        SCOPED_TRACE(doubleSided ? "double-sided" : "one-sided");
        auto* object = Engine::createObject("Leaf");
        // Kept inactive so the bundle material is on the renderer before activation triggers the
        // swap.
        object->setActive(false);
        object->addComponent<Engine::MeshFilter>();
        auto* renderer = object->addComponent<Engine::MeshRenderer>();
        auto fromBundle = Engine::Material::create(Engine::Shader::find("Standard"), "Leaves");
        fromBundle->setDoubleSided(doubleSided);
        renderer->setSharedMaterial(fromBundle);

        auto* behaviour = object->addComponent<MaterialBehaviour>();
        object->setActive(true);  // the stand-in material replaces the bundle's
        // Without a real swap, the next check would just read back the flag set above.
        ASSERT_NE(renderer->sharedMaterial(), fromBundle);
        EXPECT_EQ(renderer->sharedMaterial()->doubleSided(), doubleSided);

        auto textured = Engine::Material::create(Engine::Shader::find("Orlanthe/Texture"), "Leaves");
        behaviour->SetMaterial(textured);
        EXPECT_EQ(renderer->sharedMaterial(), textured);
        EXPECT_EQ(textured->doubleSided(), doubleSided);
    }
}
