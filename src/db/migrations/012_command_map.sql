ALTER TABLE roasters ADD COLUMN command_map TEXT;
