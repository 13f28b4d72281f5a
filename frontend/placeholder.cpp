// placeholder, removed once the subsystem has sources
