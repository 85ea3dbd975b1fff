// Placeholder until the devices land; their owner deletes this file.
namespace machine {
int machineStubAnchor = 0;
}
