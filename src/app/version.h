#pragma once
namespace longshot {
const char* versionString();
}
