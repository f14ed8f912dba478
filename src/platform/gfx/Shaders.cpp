#include "platform/gfx/Shaders.h"

namespace Engine::Gfx::Shaders {

const char* const kSceneVertex = R"GLSL(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMatrix;
out vec3 vWorldPos;
out vec3 vNormal;
out vec2 vUv;
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vWorldPos = world.xyz;
    vNormal = uNormalMatrix * aNormal;
    vUv = aUv;
    gl_Position = uViewProj * world;
}
)GLSL";

const char* const kSceneFragment = R"GLSL(
in vec3 vWorldPos;
in vec3 vNormal;
in vec2 vUv;
out vec4 fragColor;

uniform vec4 uColor;
uniform sampler2D uMainTex;
uniform vec4 uMainST;        // scale xy, offset zw
uniform sampler2D uBumpMap;
uniform vec4 uBumpST;
uniform float uBumpValue;
uniform float uRotation;     // radians, about the tile centre
uniform float uMetallic;
uniform float uSmoothness;
uniform vec3 uEmission;
uniform vec3 uLightDir;      // direction the light travels
uniform vec3 uLightColor;    // colour times intensity; black without a light
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform vec3 uCameraPos;
uniform sampler2DShadow uShadowMap;
uniform mat4 uLightViewProj;
uniform float uShadowStrength;
uniform int uShadowSoft;
uniform vec2 uShadowTexel;
uniform float uShadowNormalOffset;
uniform vec4 uSlicePlane;    // normal xyz, height w

vec2 baseUv() {
    vec2 uv = vUv;
#ifdef ROTATION
    float c = cos(uRotation), s = sin(uRotation);
    uv -= 0.5;
    uv = vec2(c * uv.x - s * uv.y, s * uv.x + c * uv.y) + 0.5;
#endif
    return uv;
}

#ifdef LIT
float shadowFactor(vec3 N, float ndl) {
#ifdef SHADOWS
    vec4 p = uLightViewProj * vec4(vWorldPos + N * uShadowNormalOffset, 1.0);
    vec3 s = p.xyz / p.w * 0.5 + 0.5;
    if (s.z >= 1.0 || s.x <= 0.0 || s.y <= 0.0 || s.x >= 1.0 || s.y >= 1.0) return 1.0;
    float bias = mix(0.0015, 0.0004, ndl);
    float lit = 0.0;
    if (uShadowSoft != 0) {
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x)
                lit += texture(uShadowMap, vec3(s.xy + vec2(x, y) * uShadowTexel, s.z - bias));
        lit /= 9.0;
    } else {
        lit = texture(uShadowMap, vec3(s.xy, s.z - bias));
    }
    return mix(1.0, lit, uShadowStrength);
#else
    return 1.0;
#endif
}
#endif

void main() {
#ifdef SLICED
    if (dot(uSlicePlane.xyz, vWorldPos) > uSlicePlane.w) discard;
#endif
    vec4 albedo = vec4(1.0);
#ifdef COLOR
    albedo = clamp(uColor, 0.0, 1.0);
#endif
    vec2 uv = baseUv();
#ifdef TEXTURE
    albedo *= texture(uMainTex, uv * uMainST.xy + uMainST.zw);
#endif
#ifdef LIT
    vec3 V = normalize(uCameraPos - vWorldPos);
    vec3 N = vNormal;
    if (dot(N, N) < 1e-10) {
        N = normalize(cross(dFdx(vWorldPos), dFdy(vWorldPos)));
        if (dot(N, V) < 0.0) N = -N;
    } else {
        N = normalize(N);
        if (!gl_FrontFacing) N = -N;  // the back of a double-sided face
    }
#ifdef NORMALMAP
    {
        vec2 buv = uv * uBumpST.xy + uBumpST.zw;
        vec3 dp1 = dFdx(vWorldPos), dp2 = dFdy(vWorldPos);
        vec2 duv1 = dFdx(buv), duv2 = dFdy(buv);
        float det = duv1.x * duv2.y - duv1.y * duv2.x;
        if (abs(det) > 1e-12) {
            vec3 T = (dp1 * duv2.y - dp2 * duv1.y) / det;  // dp/du
            vec3 B = (dp2 * duv1.x - dp1 * duv2.x) / det;  // dp/dv
            T = T - N * dot(N, T);
            B = B - N * dot(N, B);
            if (dot(T, T) > 1e-16 && dot(B, B) > 1e-16) {
                vec3 t = texture(uBumpMap, buv).xyz * 2.0 - 1.0;
                t.xy *= uBumpValue;
                N = normalize(normalize(T) * t.x + normalize(B) * t.y + N * max(t.z, 1e-3));
            }
        }
    }
#endif
    vec3 L = -normalize(uLightDir);
    float ndl = max(dot(N, L), 0.0);
    float metallic = clamp(uMetallic, 0.0, 1.0);
    float smoothness = clamp(uSmoothness, 0.0, 1.0);
    float shininess = exp2(10.0 * smoothness + 1.0);
    vec3 diffuse = albedo.rgb * (1.0 - metallic);
    vec3 specColor = mix(vec3(0.04), albedo.rgb, metallic);
    vec3 H = normalize(L + V);
    float spec = pow(max(dot(N, H), 0.0), shininess) * (shininess + 8.0) / 8.0;
    vec3 ambient = mix(uAmbientGround, uAmbientSky, N.y * 0.5 + 0.5);
    float shadow = ndl > 0.0 ? shadowFactor(N, ndl) : 1.0;
    vec3 rgb = ambient * (diffuse + specColor * (0.25 + 0.5 * smoothness)) +
               uLightColor * (ndl * shadow) * (diffuse + specColor * spec) + uEmission;
#else
    vec3 rgb = albedo.rgb;
#endif
#ifdef TRANSPARENT
    fragColor = vec4(rgb, albedo.a);
#else
    fragColor = vec4(rgb, 1.0);
#endif
}
)GLSL";

const char* const kShadowVertex = R"GLSL(
layout(location = 0) in vec3 aPosition;
uniform mat4 uModel;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * (uModel * vec4(aPosition, 1.0)); }
)GLSL";

const char* const kShadowFragment = R"GLSL(
void main() {}
)GLSL";

}  // namespace Engine::Gfx::Shaders
