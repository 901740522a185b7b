#pragma once

#include <functional>

// Ends the input method's composition where it was typed: asks the input
// method to commit it (IBus commits when asked), and where nothing was
// committed tells it to forget it (Fcitx 5 commits then; told both, an input
// method forgets it). committed() says whether a commit has come to the
// editor meanwhile (it comes as an input method event during the calls).
void CommitInputMethodComposition(const std::function<bool()>& committed);
