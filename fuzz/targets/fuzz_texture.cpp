// Texture data as the model service sends it: encoded images (PNG, JPEG) and raw block data of the
// size and format a media record announces. The first four bytes choose format, size and mip flag.
#include "FuzzSupport.h"
#include "platform/render/Texture2D.h"
#include "platform/texcodec/TexCodec.h"

ARDENTIX_FUZZ_QUIET_LOG

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        Engine::Texture2D image(1, 1, Engine::TextureFormat::RGBA32, true);
        (void)image.loadImage(fuzzBytes(data, size));
    }
    if (size < 4) return 0;
    static const Engine::TextureFormat formats[] = {Engine::TextureFormat::ETC_RGB4, Engine::TextureFormat::ETC2_RGBA1,
                                                    Engine::TextureFormat::RGBA32, Engine::TextureFormat::Alpha8,
                                                    Engine::TextureFormat::DXT1, Engine::TextureFormat::DXT5};
    const auto format = formats[data[0] % (sizeof(formats) / sizeof(formats[0]))];
    const int width = 1 + data[1] % 64;
    const int height = 1 + data[2] % 64;
    const bool mips = data[3] & 1;
    const auto body = fuzzBytes(data + 4, size - 4);
    Engine::Texture2D raw(width, height, format, mips);
    (void)raw.loadRawTextureData(body);

    static const Engine::TexCodec::Format codecs[] = {Engine::TexCodec::Format::Etc1Rgb8, Engine::TexCodec::Format::Etc2Rgb8,
                                              Engine::TexCodec::Format::Etc2Rgb8A1, Engine::TexCodec::Format::Etc2Rgba8};
    const auto codec = codecs[(data[0] >> 4) % 4];
    (void)Engine::TexCodec::decode(codec, body.data(), body.size(), width, height);
    return 0;
}
