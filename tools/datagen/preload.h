// The show's preload, run by the generator on the staged plain files.
//
// `preload_show` does what the start-up sequence does before the music
// starts, as far as files are concerned: it sets up the render engine and
// the shared frame objects, loads the information font and calls `init` and
// `load` of every part in the show list and of the unscheduled greetings
// scroller, with the disk file system current
// and the working directory the staging folder. Afterwards the disk file
// system's used-names list holds every file the show opens, in the order it
// opens them. Returns how many show-list entries have no part yet (their
// files cannot have been opened).
#pragma once

namespace tarlo::datagen {

int preload_show();

}  // namespace tarlo::datagen
