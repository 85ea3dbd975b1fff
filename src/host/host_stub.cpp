// Placeholder until the host lands; its owner deletes this file.
namespace host {
int hostStubAnchor = 0;
}
