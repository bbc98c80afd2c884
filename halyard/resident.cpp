// services: being written
