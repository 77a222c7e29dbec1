
toggleWaitZephrantDeluxeOptions();
toggleZephrantDeluxeOptions();
