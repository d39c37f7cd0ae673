// Writes a texture file from a PPM (P6) or PAM (P7) image with the engine's own writer.
//
//   maketexture [options] input.ppm|input.pam output.tex
//     -rgb        store three channels (the default keeps the image's own: RGB or RGBA)
//     -rgba       store four channels
//     -mipmaps    store the whole chain of levels down to 1 x 1 (sides must be powers of two)
//     -smooth     smooth filtering (the default is pixel filtering)
//     -clampx, -clampy   clamp to the edge instead of repeating
//
// The image's top row becomes the texture's first row. The writer needs a graphics device,
// so run it with a display (scripts/with-display.sh under Xvfb).

#include "Engine.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Image {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<unsigned char> pixels;
};

// Reads the next header token of a PPM, skipping blanks and comments.
std::string Token(std::istream& in) {
    std::string token;
    int c = in.get();
    while (in && (std::isspace(c) || c == '#')) {
        if (c == '#') {
            while (in && c != '\n') c = in.get();
        }
        c = in.get();
    }
    while (in && !std::isspace(c)) {
        token += static_cast<char>(c);
        c = in.get();
    }
    return token;
}

bool ReadImage(const std::string& path, Image& image, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::string magic = Token(in);
    int maxval = 0;
    if (magic == "P6") {
        image.width = std::atoi(Token(in).c_str());
        image.height = std::atoi(Token(in).c_str());
        maxval = std::atoi(Token(in).c_str());
        image.channels = 3;
    } else if (magic == "P7") {
        for (std::string key = Token(in); in && key != "ENDHDR"; key = Token(in)) {
            if (key == "WIDTH") image.width = std::atoi(Token(in).c_str());
            else if (key == "HEIGHT") image.height = std::atoi(Token(in).c_str());
            else if (key == "DEPTH") image.channels = std::atoi(Token(in).c_str());
            else if (key == "MAXVAL") maxval = std::atoi(Token(in).c_str());
            else if (key == "TUPLTYPE") Token(in);
        }
    } else {
        error = path + " is neither a PPM (P6) nor a PAM (P7) image";
        return false;
    }
    if (maxval != 255 || (image.channels != 3 && image.channels != 4) || image.width < 1 ||
        image.height < 1 || image.width > engine::Texture::MaxFileSize ||
        image.height > engine::Texture::MaxFileSize) {
        error = path + ": only 8-bit RGB or RGBA images up to 16384 pixels a side are read";
        return false;
    }
    // The header's size is only a claim: the pixels must be in the file before they size a
    // block of up to a gigabyte.
    const size_t bytes = size_t(image.width) * image.height * image.channels;
    const std::streamoff start = in.tellg();
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    in.seekg(start);
    if (!in || start < 0 || static_cast<unsigned long long>(end - start) < bytes) {
        error = path + " is truncated";
        return false;
    }
    image.pixels.resize(bytes);
    in.read(reinterpret_cast<char*>(image.pixels.data()), static_cast<std::streamsize>(bytes));
    if (in.gcount() != static_cast<std::streamsize>(bytes)) {
        error = path + " is truncated";
        return false;
    }
    return true;
}

std::vector<unsigned char> Convert(const Image& image, int channels) {
    if (channels == image.channels) return image.pixels;
    std::vector<unsigned char> out(size_t(image.width) * image.height * channels);
    for (size_t p = 0; p < size_t(image.width) * image.height; ++p) {
        for (int c = 0; c < channels; ++c) {
            out[p * channels + c] = c < image.channels ? image.pixels[p * image.channels + c] : 255;
        }
    }
    return out;
}

int Usage() {
    std::cerr << "usage: maketexture [-rgb|-rgba] [-mipmaps] [-smooth] [-clampx] [-clampy] "
                 "input.ppm|input.pam output.tex\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    int channels = 0;
    bool mipmaps = false, smooth = false, clampx = false, clampy = false;
    for (int n = 1; n < argc; ++n) {
        std::string argument = argv[n];
        if (argument == "-rgb") channels = 3;
        else if (argument == "-rgba") channels = 4;
        else if (argument == "-mipmaps") mipmaps = true;
        else if (argument == "-smooth") smooth = true;
        else if (argument == "-clampx") clampx = true;
        else if (argument == "-clampy") clampy = true;
        else if (!argument.empty() && argument[0] == '-') return Usage();
        else files.push_back(argument);
    }
    if (files.size() != 2) return Usage();

    Image image;
    std::string error;
    if (!ReadImage(files[0], image, error)) {
        std::cerr << "maketexture: " << error << "\n";
        return 1;
    }
    if (channels == 0) channels = image.channels;
    std::vector<unsigned char> pixels = Convert(image, channels);
    int format = channels == 4 ? engine::Texture::RGBA : engine::Texture::RGB;

    engine::Texture* texture =
        engine::Texture::Create(image.width, image.height, format, mipmaps ? engine::Texture::Mipmaps : 0);
    if (!texture) {
        std::cerr << "maketexture: no graphics device, or the device refused the texture\n";
        return 1;
    }
    if (mipmaps) {
        engine::Bank* bank = engine::Bank::Create(static_cast<int>(pixels.size()));
        bank->Poke(0, pixels.data(), static_cast<int>(pixels.size()));
        bool built = texture->BuildMipmaps(bank);
        bank->Release();
        if (!built) {
            std::cerr << "maketexture: mipmaps need sides that are powers of two\n";
            texture->Release();
            return 1;
        }
    } else {
        texture->SetPixels(pixels.data(), 0, 0, 0);
    }
    texture->SetFilter(smooth ? engine::Texture::Smooth : engine::Texture::Pixel);
    texture->SetClampMode(clampx, clampy, false);
    bool saved = texture->Save(files[1]);
    texture->Release();
    if (!saved) {
        std::cerr << "maketexture: cannot write " << files[1] << "\n";
        return 1;
    }
    return 0;
}
