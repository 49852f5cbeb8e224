# Driver loading, driver discovery and the found-sensor list.
