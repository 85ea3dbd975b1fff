// Placeholder until the machine binding lands; its owner deletes this file.
#include <cstdlib>

#include "platform/binding.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "platform/frame.h"
#include "platform/heap.h"
#include "platform/interrupts.h"
#include "platform/port_io.h"
#include "platform/video.h"

namespace platform {

// This and the functions below define the same names as the sources that forward to the machine,
// so only one set can be linked into a program.
void OutPort8(uint16_t, uint8_t) {
  std::abort();
}
void OutPort16(uint16_t, uint16_t) {
  std::abort();
}
// No return statement is needed, since abort never comes back to the caller.
uint8_t InPort8(uint16_t) {
  std::abort();
}
void DisableInterrupts() {
  std::abort();
}
void EnableInterrupts() {
  std::abort();
}
InterruptHandler GetInterruptVector(uint8_t) {
  std::abort();
}
void SetInterruptVector(uint8_t, InterruptHandler) {
  std::abort();
}
void CallInterruptHandler(InterruptHandler) {
  std::abort();
}
void BiosSetVideoMode(uint8_t) {
  std::abort();
}
uint8_t* FrameMemory() {
  std::abort();
}
FileHandle FileOpen(const char*) {
  std::abort();
}
uint32_t FileSize(FileHandle) {
  std::abort();
}
void FileSeek(FileHandle, uint32_t) {
  std::abort();
}
void FileRead(FileHandle, void*, uint32_t) {
  std::abort();
}
uint32_t FileReadSome(FileHandle, void*, uint32_t) {
  std::abort();
}
void FileClose(FileHandle) {
  std::abort();
}
void* HeapTake(uint32_t) {
  std::abort();
}
void HeapReturn(void*, uint32_t) {
  std::abort();
}
void ConsoleWrite(std::string_view) {
  std::abort();
}
void ConsoleLineEnd() {
  std::abort();
}
// Declared noreturn, which abort satisfies. Unlike a thrown exit it unwinds nothing, so no
// destructors run and no exit code reaches the host.
void Exit(int) {
  std::abort();
}
void RuntimeError(int, const char*) {
  std::abort();
}
void FrameDone() {
  std::abort();
}
// Binding aborts as well, so a host that binds first stops here before reaching another platform
// call.
void BindMachine(machine::Machine*) {
  std::abort();
}
machine::Machine* BoundMachine() {
  std::abort();
}

}  // namespace platform
