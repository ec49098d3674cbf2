import { clsx, type ClassValue } from 'clsx';
import { twMerge } from 'tailwind-merge';

// Joins class inputs like clsx, then lets a later utility win over an earlier one of the same
// group, so callers can override a block's own classes.
export function mergeClasses(...inputs: ClassValue[]): string {
  return twMerge(clsx(inputs));
}
