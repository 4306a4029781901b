ALTER TABLE roast_profiles ADD COLUMN product_name TEXT;
